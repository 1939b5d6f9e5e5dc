#version 440
// The grade's colour matrix over the video: rgb' = M * rgba + offset.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    mat4 colorMatrix;
    vec4 colorOffset;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    vec4 color = texture(source, qt_TexCoord0);
    vec4 graded = clamp(colorMatrix * color + colorOffset, 0.0, 1.0);
    fragColor = vec4(graded.rgb, 1.0) * qt_Opacity;
}
