<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>PBreathLightWrapper</name>
    <message>
        <source>Scale status</source>
        <translation>称重状态</translation>
    </message>
    <message>
        <source>Sanner status</source>
        <translation>扫描仪状态</translation>
    </message>
    <message>
        <source>Printer</source>
        <translation>打印机</translation>
    </message>
    <message>
        <source>Speech status</source>
        <translation>语音状态</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>视频</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Network diagnosis</source>
        <translation>网络诊断</translation>
    </message>
    <message>
        <source>1.Query FAQ: Other tools-More help
2.Chirra Robot: Input key words
</source>
        <translation>1、查询FAQ:其他工具-更多帮助
2、Chirra机器人:输入关键词</translation>
    </message>
    <message>
        <source>Printing failed
</source>
        <translation>打印失败
</translation>
    </message>
    <message>
        <source>Error on configuring weighing
</source>
        <translation>称重配置有误
</translation>
    </message>
    <message>
        <source>Failed to open serial port
</source>
        <translation>串口打开失败
</translation>
    </message>
    <message>
        <source>Please check whether the serial port of weighing equipment and type selection are correct in setting interface. See FAQ of "Failed to open serial port"</source>
        <translation>请在设置界面检查称重设备串口和类型选择是否正确,图文参见FAQ“串口打开失败”小节</translation>
    </message>
    <message>
        <source>Failed to load the library
</source>
        <translation>加载库失败
</translation>
    </message>
    <message>
        <source>Loading function failed
</source>
        <translation>加载函数失败
</translation>
    </message>
    <message>
        <source>Initialization failed
</source>
        <translation>初始化失败
</translation>
    </message>
    <message>
        <source>Windows TTS component service exception, please make sure that "speaker" service works well. Refer to "Voice initialization or no voice" of FAQ</source>
        <translation>Windows TTS组件服务异常，请确保“讲述人”服务正常工作,图文请参考FAQ“语音初始化或不出声音”小节</translation>
    </message>
    <message>
        <source>Exception on uploading message
</source>
        <translation>信息上传异常
</translation>
    </message>
    <message>
        <source>Unable to turn on the camera
</source>
        <translation>无法打开摄像头
</translation>
    </message>
    <message>
        <source>Exception on connecting the camera, please plug in the camera or replace it with a new one</source>
        <translation>摄像头连接异常，请插拔摄像头或者更换新摄像头</translation>
    </message>
    <message>
        <source>Exception on connecting the camera, please plug in the camera or replace with a new one</source>
        <translation>摄像头连接异常，请插拔摄像头或者更换新摄像头</translation>
    </message>
    <message>
        <source>Equipment is null, or resolution setting error, please insert the camera or configure the resolution correctly</source>
        <translation>设备为空或分辨率设置错误，请插入摄像头或正确配置分辨率</translation>
    </message>
    <message>
        <source>Encoding Not Finished
</source>
        <translation>编码未完成
</translation>
    </message>
    <message>
        <source>Database Exception
</source>
        <translation>数据库异常
</translation>
    </message>
    <message>
        <source>Illegal Call
</source>
        <translation>非法调用
</translation>
    </message>
    <message>
        <source>Exception on uploading vantor message, please check the warehouse network</source>
        <translation>Vantor信息上传异常,请检查仓内网络</translation>
    </message>
    <message>
        <source>FTP Status Exception
</source>
        <translation>FTP状态异常
</translation>
    </message>
    <message>
        <source>Camera Exception
</source>
        <translation>摄像头异常
</translation>
    </message>
    <message>
        <source>Vantor recording needs to be set, please refresh WMS page</source>
        <translation>Vantor录制需要重置，请刷新Tarsu页面</translation>
    </message>
    <message>
        <source>Failed to initialize database
</source>
        <translation>数据库初始化失败
</translation>
    </message>
    <message>
        <source>Failed to initialize encoder
</source>
        <translation>编码器初始化失败
</translation>
    </message>
    <message>
        <source>Video switch not open</source>
        <translation>视频开关未启用</translation>
    </message>
    <message>
        <source>Could not resolve host. The given remote host was not resolved</source>
        <translation>Could not resolve host. The given remote host was not resolved</translation>
    </message>
    <message>
        <source>FTP IP error, please input correctly</source>
        <translation>FTP IP地址设置有误，请正确输入</translation>
    </message>
    <message>
        <source>FTP upload failed, please contact IT in warehouse to check the FTP service with read and write permission settings</source>
        <translation>FTP上传失败，请联系仓IT检查FTP服务读写权限设置</translation>
    </message>
    <message>
        <source>FTP user name, password error, please input correctly</source>
        <translation>FTP用户名、密码错误，请正确输入</translation>
    </message>
    <message>
        <source>Exception on connecting device center
</source>
        <translation>设备中心连接异常
</translation>
    </message>
    <message>
        <source>Exception on connecting device center, please check the network</source>
        <translation>设备中心连接异常，请检查网络</translation>
    </message>
    <message>
        <source>Failed to upload scanned image to cloud
</source>
        <translation>扫描图像上传云端失败
</translation>
    </message>
    <message>
        <source>Failed to store scanned message uploaded to cloud. Uploading media information takes up a lot of bandwidth. Please make sure the network fluency</source>
        <translation>扫描信息上传云端存储失败，上传媒体信息需要占用较大带宽，请保证网络通畅</translation>
    </message>
    <message>
        <source>Firewall prevents media file transfer, please release your PC and network firewall restrictions</source>
        <translation>防火墙阻止媒体文件传输，请放开PC和网络防火墙限制</translation>
    </message>
</context>
</TS>
