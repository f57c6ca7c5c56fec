<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>PBreathLightWrapper</name>
    <message>
        <source>Scale status</source>
        <translation>Scale status</translation>
    </message>
    <message>
        <source>Sanner status</source>
        <translation>Sanner status</translation>
    </message>
    <message>
        <source>Printer</source>
        <translation>Printer</translation>
    </message>
    <message>
        <source>Speech status</source>
        <translation>Speech status</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>Setting</translation>
    </message>
    <message>
        <source>Network diagnosis</source>
        <translation>Network diagnosis</translation>
    </message>
    <message>
        <source>1.Query FAQ: Other tools-More help
2.Chirra Robot: Input key words
</source>
        <translation>1.Query FAQ: Other tools-More help
2.Chirra Robot: Input key words
</translation>
    </message>
    <message>
        <source>Printing failed
</source>
        <translation>Printing failed
</translation>
    </message>
    <message>
        <source>Error on configuring weighing
</source>
        <translation>Error on configuring weighing
</translation>
    </message>
    <message>
        <source>Failed to open serial port
</source>
        <translation>Failed to open serial port
</translation>
    </message>
    <message>
        <source>Please check whether the serial port of weighing equipment and type selection are correct in setting interface. See FAQ of "Failed to open serial port"</source>
        <translation>Please check whether the serial port of weighing equipment and type selection are correct in setting interface. See FAQ of "Failed to open serial port"</translation>
    </message>
    <message>
        <source>Failed to load the library
</source>
        <translation>Failed to load the library
</translation>
    </message>
    <message>
        <source>Loading function failed
</source>
        <translation>Loading function failed
</translation>
    </message>
    <message>
        <source>Initialization failed
</source>
        <translation>Initialization failed
</translation>
    </message>
    <message>
        <source>Windows TTS component service exception, please make sure that "speaker" service works well. Refer to "Voice initialization or no voice" of FAQ</source>
        <translation>Windows TTS component service exception, please make sure that "speaker" service works well. Refer to "Voice initialization or no voice" of FAQ</translation>
    </message>
    <message>
        <source>Exception on uploading message
</source>
        <translation>Exception on uploading message
</translation>
    </message>
    <message>
        <source>Unable to turn on the camera
</source>
        <translation>Unable to turn on the camera
</translation>
    </message>
    <message>
        <source>Exception on connecting the camera, please plug in the camera or replace it with a new one</source>
        <translation>Exception on connecting the camera, please plug in the camera or replace it with a new one</translation>
    </message>
    <message>
        <source>Exception on connecting the camera, please plug in the camera or replace with a new one</source>
        <translation>Exception on connecting the camera, please plug in the camera or replace with a new one</translation>
    </message>
    <message>
        <source>Equipment is null, or resolution setting error, please insert the camera or configure the resolution correctly</source>
        <translation>Equipment is null, or resolution setting error, please insert the camera or configure the resolution correctly</translation>
    </message>
    <message>
        <source>Encoding Not Finished
</source>
        <translation>Encoding Not Finished
</translation>
    </message>
    <message>
        <source>Database Exception
</source>
        <translation>Database Exception
</translation>
    </message>
    <message>
        <source>Illegal Call
</source>
        <translation>Illegal Call
</translation>
    </message>
    <message>
        <source>Exception on uploading vantor message, please check the warehouse network</source>
        <translation>Exception on uploading vantor message, please check the warehouse network</translation>
    </message>
    <message>
        <source>FTP Status Exception
</source>
        <translation>FTP Status Exception
</translation>
    </message>
    <message>
        <source>Camera Exception
</source>
        <translation>Camera Exception
</translation>
    </message>
    <message>
        <source>Vantor recording needs to be set, please refresh WMS page</source>
        <translation>Vantor recording needs to be set, please refresh WMS page</translation>
    </message>
    <message>
        <source>Failed to initialize database
</source>
        <translation>Failed to initialize database
</translation>
    </message>
    <message>
        <source>Failed to initialize encoder
</source>
        <translation>Failed to initialize encoder
</translation>
    </message>
    <message>
        <source>Video switch not open</source>
        <translation>Video switch not open</translation>
    </message>
    <message>
        <source>Could not resolve host. The given remote host was not resolved</source>
        <translation>Could not resolve host. The given remote host was not resolved</translation>
    </message>
    <message>
        <source>FTP IP error, please input correctly</source>
        <translation>FTP IP error, please input correctly</translation>
    </message>
    <message>
        <source>FTP upload failed, please contact IT in warehouse to check the FTP service with read and write permission settings</source>
        <translation>FTP upload failed, please contact IT in warehouse to check the FTP service with read and write permission settings</translation>
    </message>
    <message>
        <source>FTP user name, password error, please input correctly</source>
        <translation>FTP user name, password error, please input correctly</translation>
    </message>
    <message>
        <source>Exception on connecting device center
</source>
        <translation>Exception on connecting device center
</translation>
    </message>
    <message>
        <source>Exception on connecting device center, please check the network</source>
        <translation>Exception on connecting device center, please check the network</translation>
    </message>
    <message>
        <source>Failed to upload scanned image to cloud
</source>
        <translation>Failed to upload scanned image to cloud
</translation>
    </message>
    <message>
        <source>Failed to store scanned message uploaded to cloud. Uploading media information takes up a lot of bandwidth. Please make sure the network fluency</source>
        <translation>Failed to store scanned message uploaded to cloud. Uploading media information takes up a lot of bandwidth. Please make sure the network fluency</translation>
    </message>
    <message>
        <source>Firewall prevents media file transfer, please release your PC and network firewall restrictions</source>
        <translation>Firewall prevents media file transfer, please release your PC and network firewall restrictions</translation>
    </message>
</context>
</TS>
